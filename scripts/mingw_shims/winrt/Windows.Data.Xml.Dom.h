#pragma once
// Syntax-check stand-in for the C++/WinRT projection: the names the program uses, declared only.
#include "Windows.Foundation.h"

namespace winrt::Windows::Data::Xml::Dom {

struct XmlDocument {
    XmlDocument();
    void LoadXml(hstring const &xml) const;
};

} // namespace winrt::Windows::Data::Xml::Dom
