# Checks that a built TavloHook.dll exports exactly the library's interface:
# the members of class TavloHook under their decorated names and g_HookDll.
# cmake -DOBJDUMP=... -DLIBRARY=... -P CheckExports.cmake
set(expected
  _ZN9TavloHook13OnHookMessageEP15tagCWPRETSTRUCT
  _ZN9TavloHook15SetModuleHandleEP11HINSTANCE__
  _ZN9TavloHook16NotifyUpdateRectEPK7tagRECTP6HWND__
  _ZN9TavloHook17SetNotifyThreadIdEm
  _ZN9TavloHook18SetNotifyMessageIdEj
  _ZN9TavloHook7InstallEv
  _ZN9TavloHook9UninstallEv
  _ZN9TavloHookC1Ev
  _ZN9TavloHookC2Ev
  _ZN9TavloHookaSERKS_
  g_HookDll)

execute_process(COMMAND ${OBJDUMP} -p ${LIBRARY} OUTPUT_VARIABLE dump RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} could not read ${LIBRARY}")
endif()
# The name pointer table lists each export as "[ordinal] name".
string(REGEX MATCH "\\[Ordinal/Name Pointer\\] Table[^\n]*\n(([ \t]*\\[[^\n]*\n)*)" table "${dump}")
string(REGEX MATCHALL "\\[ *[0-9]+\\] [^\n]+" entries "${CMAKE_MATCH_1}")
set(exported)
foreach(entry IN LISTS entries)
  string(REGEX REPLACE "^\\[ *[0-9]+\\] " "" name "${entry}")
  string(STRIP "${name}" name)
  list(APPEND exported ${name})
endforeach()
list(SORT exported)
list(SORT expected)
if(NOT exported STREQUAL expected)
  string(REPLACE ";" "\n  " shown "${exported}")
  message(FATAL_ERROR "${LIBRARY} exports:\n  ${shown}")
endif()
message(STATUS "${LIBRARY}: ${exported}")
