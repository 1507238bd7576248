/*
 * Parses an update description with the MSXML 6 DOM. The text is widened from the system code page
 * and loaded. The three attributes of the first update_info element are then read as text and
 * narrowed back into UpdateInfo. Any step that fails returns false.
 */
#include "client/update/UpdateDescription.h"

#include "client/Bstr.h"
#include "client/TextConversion.h"

#include <windows.h>

#include <msxml2.h>
#include <wrl/client.h>

using Microsoft::WRL::ComPtr;

namespace
{

// The version 6 DOM document.
const CLSID kDomDocument60 = {0x88D96A05, 0xF192, 0x11D4, {0xA6, 0x5F, 0x00, 0x40, 0x96, 0x32, 0x51, 0xE5}};

bool attributeText(IXMLDOMNamedNodeMap* attributes, const wchar_t* name, std::wstring& text)
{
    const Bstr attributeName(name);
    ComPtr<IXMLDOMNode> node;
    // getNamedItem returns S_FALSE for a missing attribute, which fails the S_OK test.
    if (attributes->getNamedItem(attributeName.get(), &node) != S_OK || !node)
        return false;
    VARIANT value;
    VariantInit(&value);
    // The value arrives as a VARIANT; VariantClear frees its BSTR on both the failure path and the
    // success path.
    if (node->get_nodeValue(&value) != S_OK || value.vt != VT_BSTR) {
        VariantClear(&value);
        return false;
    }
    // A null BSTR counts as the empty string; SysStringLen keeps the full length, embedded nulls
    // included.
    text.assign(value.bstrVal ? value.bstrVal : L"", value.bstrVal ? SysStringLen(value.bstrVal) : 0);
    VariantClear(&value);
    return true;
}

} // namespace

bool loadUpdateInfo(const std::string& text, UpdateInfo& info)
{
    ComPtr<IXMLDOMDocument> document;
    if (FAILED(CoCreateInstance(kDomDocument60, nullptr, CLSCTX_ALL, IID_IXMLDOMDocument,
                                reinterpret_cast<void**>(document.GetAddressOf()))) ||
        !document)
        return false;

    const Bstr xml(widenFromSystemCodePage(text));
    VARIANT_BOOL loaded = VARIANT_FALSE;
    // A parse error comes back as S_FALSE with loaded set to VARIANT_FALSE, and either one rejects
    // the text.
    if (document->loadXML(xml.get(), &loaded) != S_OK || loaded != VARIANT_TRUE)
        return false;

    const Bstr tag(L"update_info");
    ComPtr<IXMLDOMNodeList> elements;
    if (document->getElementsByTagName(tag.get(), &elements) != S_OK || !elements)
        return false;
    ComPtr<IXMLDOMNode> element;
    // Only the first update_info element is read; an empty list gives no node, and the parse
    // fails.
    if (elements->get_item(0, &element) != S_OK || !element)
        return false;
    ComPtr<IXMLDOMNamedNodeMap> attributes;
    if (element->get_attributes(&attributes) != S_OK || !attributes)
        return false;

    std::wstring name;
    std::wstring version;
    std::wstring location;
    // All three attributes are required, though an empty value is accepted.
    if (!attributeText(attributes.Get(), L"product_name", name) ||
        !attributeText(attributes.Get(), L"product_version", version) ||
        !attributeText(attributes.Get(), L"product_location_url", location))
        return false;

    // info is written only after every attribute has been read, so a failed parse leaves it
    // unchanged.
    info.version = narrowToSystemCodePage(version);
    info.locationUrl = narrowToSystemCodePage(location);
    info.productName = narrowToSystemCodePage(name);
    return true;
}
