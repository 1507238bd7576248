#pragma once

// Names shared by the registration test module and its test.
inline constexpr wchar_t TestModuleFileName[] = L"baseclasses_test_module.dll";
inline constexpr wchar_t TestModuleFilterName[] = L"Tavlo Base Layer Test Source";
