/*
 * Models the path of a toast: the manager makes a notifier for an application id, and the notifier
 * shows a notification built from an XML document. hstring and the handler template arrive through
 * the XML header.
 */
#pragma once
// Syntax-check stand-in for the C++/WinRT projection: the names the program uses, declared only.
#include "Windows.Data.Xml.Dom.h"

namespace winrt::Windows::UI::Notifications {

enum class NotificationSetting : int32_t {
    Enabled = 0,
    DisabledForApplication = 1,
    DisabledForUser = 2,
    DisabledByGroupPolicy = 3,
    DisabledByManifest = 4,
};

struct ToastNotification {
    explicit ToastNotification(Data::Xml::Dom::XmlDocument const &content);
    void Tag(hstring const &value) const;
    event_token Activated(Foundation::TypedEventHandler<ToastNotification, Foundation::IInspectable> const &handler) const;
};

struct ToastNotifier {
    // With no default constructor, a notifier declared before it is created must start from
    // nullptr.
    ToastNotifier(std::nullptr_t) noexcept;
    explicit operator bool() const noexcept;
    NotificationSetting Setting() const;
    void Show(ToastNotification const &notification) const;
};

struct ToastNotificationManager {
    static ToastNotifier CreateToastNotifier(hstring const &applicationId);
};

} // namespace winrt::Windows::UI::Notifications
