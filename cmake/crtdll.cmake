# Every program links crtdll.dll as its C runtime, the one Windows 95 ships (msvcrt.dll came with 98
# and NT 4). GCC's own rule for the libraries it links, as its -dumpspecs prints it, names crtdll.dll
# in place of msvcrt.dll, and before it crtdll_compat.c: what MinGW's libraries and googletest call that
# crtdll.dll lacks. Both lie in a folder named by a hash of what made them, so that a change links
# every program again. GCC 12 links -lmsvcrt outright; GCC 13 on link it unless -mcrtdll= names
# another runtime, and that choice gives way to ours, since -mcrtdll=crtdll would also change what
# the headers declare.
execute_process(COMMAND "${CMAKE_C_COMPILER}" -dumpspecs OUTPUT_VARIABLE gcc_rules COMMAND_ERROR_IS_FATAL ANY)
set(msvcrt_link "")
if(gcc_rules MATCHES "\n(\\*libgcc:\n[^\n]*\n)")
    set(libgcc_rule "${CMAKE_MATCH_1}")
    foreach(form " -lmsvcrt " " %{!mcrtdll=*:-lmsvcrt} %{mcrtdll=*:-l%*} ")
        string(FIND "${libgcc_rule}" "${form}" at)
        if(at GREATER_EQUAL 0)
            set(msvcrt_link "${form}")
            break()
        endif()
    endforeach()
endif()
if(NOT msvcrt_link)
    message(FATAL_ERROR "${CMAKE_C_COMPILER} -dumpspecs: no libgcc entry that links -lmsvcrt")
endif()
set(compat_source "${CMAKE_CURRENT_LIST_DIR}/crtdll_compat.c")
set(compat_flags -std=c11 -Os -Wall -Wextra -Werror -ffunction-sections -fdata-sections
                 -DWINVER=0x0400 -D_WIN32_WINNT=0x0400)
file(READ "${compat_source}" compat_text)
string(SHA256 crt_hash "${libgcc_rule}${compat_flags}${compat_text}")
string(SUBSTRING "${crt_hash}" 0 12 crt_hash)
set(crt_folder "${CMAKE_BINARY_DIR}/crtdll-${crt_hash}")
if(NOT EXISTS "${crt_folder}/crtdll-link.rules")
    file(GLOB stale_folders "${CMAKE_BINARY_DIR}/crtdll-*")
    if(stale_folders)
        file(REMOVE_RECURSE ${stale_folders})
    endif()
    file(MAKE_DIRECTORY "${crt_folder}")
    execute_process(COMMAND "${CMAKE_C_COMPILER}" ${compat_flags} -c "${compat_source}" -o crtdll_compat.obj
                    WORKING_DIRECTORY "${crt_folder}" COMMAND_ERROR_IS_FATAL ANY)
    execute_process(COMMAND i686-w64-mingw32-ar rcD libcrtdll_compat.a crtdll_compat.obj
                    WORKING_DIRECTORY "${crt_folder}" COMMAND_ERROR_IS_FATAL ANY)
    string(REPLACE "${msvcrt_link}" " ${crt_folder}/libcrtdll_compat.a -lcrtdll " libgcc_rule "${libgcc_rule}")
    file(WRITE "${crt_folder}/crtdll-link.rules" "${libgcc_rule}")
endif()
# Not a cached default, which a build folder would keep from its first configuration: every
# configuration links with the rules it made, and the flags a user gave come first.
set(CMAKE_EXE_LINKER_FLAGS "$CACHE{CMAKE_EXE_LINKER_FLAGS} -specs=${crt_folder}/crtdll-link.rules")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${compat_source}")
