# The time stamp in every PE header we link is the time of the commit being built, so that two builds
# of one commit give the same bytes (the header checksum then follows). Debian's ld takes it from
# SOURCE_DATE_EPOCH; a caller's own SOURCE_DATE_EPOCH wins. Outside a git checkout of this source
# the date in the program's version text, 1998-05-07, stands in; in one, git must answer, since a
# stand-in there would give a build of a commit other bytes than the commit's own.
set(KASTRU_FALLBACK_DATE_EPOCH 894499200)

function(kastru_source_date_epoch out)
    if(DEFINED ENV{SOURCE_DATE_EPOCH})
        set(${out} "$ENV{SOURCE_DATE_EPOCH}" PARENT_SCOPE)
        return()
    endif()
    # Only this source's own checkout counts, not a repository it happens to lie in.
    if(NOT EXISTS "${CMAKE_SOURCE_DIR}/.git")
        set(${out} ${KASTRU_FALLBACK_DATE_EPOCH} PARENT_SCOPE)
        return()
    endif()
    set(remedy "or set SOURCE_DATE_EPOCH to the commit's time (git log -1 --format=%ct)")
    find_package(Git QUIET)
    if(NOT GIT_FOUND)
        message(FATAL_ERROR "${CMAKE_SOURCE_DIR} is a git checkout, but git is not installed to read the "
                            "time of its commit: install git (Debian package git), ${remedy}.")
    endif()
    execute_process(COMMAND "${GIT_EXECUTABLE}" -C "${CMAKE_SOURCE_DIR}" log -1 --format=%ct
                    OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_VARIABLE why
                    ERROR_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE failed)
    if(failed OR NOT epoch MATCHES "^[0-9]+$")
        # As root in a clone another user owns, git says "dubious ownership" and how to allow it.
        message(FATAL_ERROR "Cannot read the time of the commit of ${CMAKE_SOURCE_DIR}, which the build "
                            "writes into the program, from git:\n${why}\nMake git read it, ${remedy}.")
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
