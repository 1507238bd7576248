#include "client/recording/FilterProperties.h"

#include <olectl.h>
#include <wrl/client.h>

using Microsoft::WRL::ComPtr;

namespace
{

// The page list the filter handed out, freed with the task allocator.
class PageList
{
  public:
    PageList() = default;
    PageList(const PageList&) = delete;
    PageList& operator=(const PageList&) = delete;
    ~PageList() { CoTaskMemFree(pages.pElems); }
    CAUUID pages = {0, nullptr};
};

// The filter's name and graph, the graph's reference released.
class FilterName
{
  public:
    FilterName() = default;
    FilterName(const FilterName&) = delete;
    FilterName& operator=(const FilterName&) = delete;
    ~FilterName()
    {
        if (info.pGraph)
            info.pGraph->Release();
    }
    FILTER_INFO info = {};
};

} // namespace

bool showFilterProperties(HWND owner, IBaseFilter* filter)
{
    if (filter == nullptr)
        return false;
    ComPtr<ISpecifyPropertyPages> specify;
    if (FAILED(filter->QueryInterface(IID_PPV_ARGS(&specify))))
        return false;
    FilterName name;
    if (FAILED(filter->QueryFilterInfo(&name.info)))
        return false;
    name.info.achName[MAX_FILTER_NAME - 1] = L'\0';
    ComPtr<IUnknown> object;
    if (FAILED(filter->QueryInterface(IID_PPV_ARGS(&object))))
        return false;
    PageList list;
    // A filter without pages has nothing to show: no empty frame.
    if (FAILED(specify->GetPages(&list.pages)) || list.pages.cElems == 0 || list.pages.pElems == nullptr)
        return false;
    IUnknown* objects[] = {object.Get()};
    return SUCCEEDED(OleCreatePropertyFrame(owner, 0, 0, name.info.achName, 1, objects, list.pages.cElems,
                                            list.pages.pElems, 0, 0, nullptr));
}
