# The time stamp in every PE header we link is the time of the commit being built, so that two builds
# of one commit give the same bytes (the header checksum then follows). Debian's ld takes it from
# SOURCE_DATE_EPOCH; a caller's own SOURCE_DATE_EPOCH wins, and outside a git checkout of this source
# the date in the program's version text, 1998-05-07, stands in.
set(KASTRU_FALLBACK_DATE_EPOCH 894499200)

function(kastru_source_date_epoch out)
    if(DEFINED ENV{SOURCE_DATE_EPOCH})
        set(${out} "$ENV{SOURCE_DATE_EPOCH}" PARENT_SCOPE)
        return()
    endif()
    set(${out} ${KASTRU_FALLBACK_DATE_EPOCH} PARENT_SCOPE)
    find_package(Git QUIET)
    if(NOT GIT_FOUND)
        return()
    endif()
    # Only this source's own checkout counts, not a repository it happens to lie in.
    execute_process(COMMAND "${GIT_EXECUTABLE}" -C "${CMAKE_SOURCE_DIR}" rev-parse --show-toplevel
                    OUTPUT_VARIABLE top OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE failed)
    if(failed OR NOT top PATH_EQUAL CMAKE_SOURCE_DIR)
        return()
    endif()
    execute_process(COMMAND "${GIT_EXECUTABLE}" -C "${CMAKE_SOURCE_DIR}" log -1 --format=%ct
                    OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE failed)
    if(failed OR NOT epoch MATCHES "^[0-9]+$")
        return()
    endif()
    set(${out} ${epoch} PARENT_SCOPE)
    # A commit or a checkout moves HEAD or the branch it names: configure again, and so link again.
    execute_process(COMMAND "${GIT_EXECUTABLE}" -C "${CMAKE_SOURCE_DIR}" rev-parse --symbolic-full-name HEAD
                    OUTPUT_VARIABLE branch OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(NOT branch)
        set(branch HEAD)
    endif()
    execute_process(COMMAND "${GIT_EXECUTABLE}" -C "${CMAKE_SOURCE_DIR}" rev-parse --path-format=absolute
                            --git-path HEAD --git-path packed-refs --git-path "${branch}"
                    OUTPUT_VARIABLE paths OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    string(REPLACE "\n" ";" paths "${paths}")
    foreach(path IN LISTS paths)
        if(EXISTS "${path}" AND NOT IS_DIRECTORY "${path}")
            set_property(DIRECTORY "${CMAKE_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${path}")
        endif()
    endforeach()
endfunction()

kastru_source_date_epoch(KASTRU_SOURCE_DATE_EPOCH)
message(STATUS "PE time stamp (SOURCE_DATE_EPOCH): ${KASTRU_SOURCE_DATE_EPOCH}")
# Every link runs with it in its environment; a target that must be linked again when it changes
# names this file, which is rewritten only then, in its LINK_DEPENDS.
set(KASTRU_SOURCE_DATE_EPOCH_FILE "${CMAKE_BINARY_DIR}/source_date_epoch.txt")
file(CONFIGURE OUTPUT "${KASTRU_SOURCE_DATE_EPOCH_FILE}" CONTENT "${KASTRU_SOURCE_DATE_EPOCH}\n")
foreach(lang C CXX)
    set(CMAKE_${lang}_LINKER_LAUNCHER "${CMAKE_COMMAND};-E;env;SOURCE_DATE_EPOCH=${KASTRU_SOURCE_DATE_EPOCH}")
endforeach()
