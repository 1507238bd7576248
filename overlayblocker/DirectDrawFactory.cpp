#include "overlayblocker/DirectDrawFactory.h"

namespace
{

class SystemDirectDrawFactory : public DirectDrawFactory
{
  public:
    HRESULT create(IDirectDraw7** directDraw) override
    {
        if (!directDraw)
            return E_POINTER;
        *directDraw = nullptr;
        return DirectDrawCreateEx(nullptr, reinterpret_cast<void**>(directDraw), IID_IDirectDraw7, nullptr);
    }
};

} // namespace

DirectDrawFactory& systemDirectDrawFactory()
{
    static SystemDirectDrawFactory factory;
    return factory;
}
