// Windows: toast notifications under the application's user model id.
#include "services/desktop_notifier.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>

#include <windows.h>
#include <shobjidl_core.h>
#include <winrt/Windows.Data.Xml.Dom.h>
#include <winrt/Windows.Foundation.h>
#include <winrt/Windows.UI.Notifications.h>

using namespace Qt::StringLiterals;

namespace {

using namespace winrt::Windows::Data::Xml::Dom;
using namespace winrt::Windows::UI::Notifications;

// XML text escaped for an element's content or an attribute value.
QString xmlEscaped(QString s)
{
    // The ampersand is replaced first: "<" becomes "&lt;", and replacing ampersands after that
    // would turn it into "&amp;lt;".
    s.replace(QLatin1Char('&'), u"&amp;"_s);
    s.replace(QLatin1Char('<'), u"&lt;"_s);
    s.replace(QLatin1Char('>'), u"&gt;"_s);
    s.replace(QLatin1Char('"'), u"&quot;"_s);
    s.replace(QLatin1Char('\''), u"&apos;"_s);
    return s;
}

winrt::hstring hs(const QString &s)
{
    // wchar_t is 16 bits on Windows, the same as a QString code unit, so the text needs no
    // conversion; size() counts those units, not characters.
    return winrt::hstring(reinterpret_cast<const wchar_t *>(s.utf16()), static_cast<uint32_t>(s.size()));
}

class WinToastNotifier : public DesktopNotifier {
public:
    using DesktopNotifier::DesktopNotifier;

    // False has two meanings here: after a WinRT error the notifier is null and show refuses at
    // once, but when notifications are merely switched off it is kept and show still tries.
    QCoro::Task<bool> init(NotificationIdentity identity) override
    {
        try {
            winrt::init_apartment(winrt::apartment_type::single_threaded);
        } catch (const winrt::hresult_error &) {
            // The thread already has an apartment (COM was initialised by the program): use it.
        }
        try {
            const std::wstring aumid = identity.appUserModelId.toStdWString();
            if (FAILED(SetCurrentProcessExplicitAppUserModelID(aumid.c_str())))
                co_return false;
            _notifier = ToastNotificationManager::CreateToastNotifier(hs(identity.appUserModelId));
            co_return _notifier.Setting() == NotificationSetting::Enabled;
        } catch (const winrt::hresult_error &) {
            _notifier = nullptr;
            co_return false;
        }
    }

    QCoro::Task<bool> show(int id, QString title, QString body, QString payload) override
    {
        if (!_notifier)
            co_return false;
        try {
            // The payload is outside text like the title and body, so a quote in it must be
            // escaped or it would end the launch attribute early and LoadXml would throw.
            const QString xml = u"<toast launch=\""_s + xmlEscaped(payload)
                + u"\"><visual><binding template=\"ToastGeneric\"><text>"_s + xmlEscaped(title)
                + u"</text><text>"_s + xmlEscaped(body)
                + u"</text></binding></visual></toast>"_s;
            XmlDocument doc;
            doc.LoadXml(hs(xml));
            ToastNotification toast(doc);
            // With the id as its tag, a later toast of the same id replaces this one instead of
            // adding another.
            toast.Tag(hs(QString::number(id)));
            QPointer<WinToastNotifier> self(this);
            // Clicks arrive on a system thread; the route is handed to the UI thread.
            toast.Activated([self, payload](const ToastNotification &, const winrt::Windows::Foundation::IInspectable &) {
                // qApp is the context, not the notifier, which may be gone by the time of a click;
                // the pointer is tested only inside the queued call, on the thread where the
                // signal is emitted.
                QMetaObject::invokeMethod(
                    qApp, [self, payload] {
                        if (self)
                            emit self->activated(payload);
                    },
                    Qt::QueuedConnection);
            });
            _notifier.Show(toast);
            // True means that Windows took the toast without an error, not that anyone saw it.
            co_return true;
        } catch (const winrt::hresult_error &) {
            co_return false;
        }
    }

private:
    winrt::Windows::UI::Notifications::ToastNotifier _notifier{nullptr};
};

} // namespace

std::unique_ptr<DesktopNotifier> DesktopNotifier::create(QObject *parent)
{
    return std::make_unique<WinToastNotifier>(parent);
}
