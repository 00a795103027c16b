# Fixes to Debian's JUCE that the plug-in needs, applied to copies of the
# affected module files in the build tree (JUCE itself stays untouched and is
# not copied into the repository). A wrapper target given the patched folder
# first on its include path sees the fixed file wherever it includes the
# module's by its module path.
#
#   vantor_patch_juce_for (TARGET PATCH...)

find_program (VANTOR_PATCH_PROGRAM patch REQUIRED)

function (vantor_patch_juce_for target)
    set (patched "${CMAKE_BINARY_DIR}/juce-patched/${target}")
    file (REMOVE_RECURSE "${patched}")

    foreach (patch_file IN LISTS ARGN)
        set_property (DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${patch_file}")
        file (STRINGS "${patch_file}" targets REGEX "^\\+\\+\\+ b/")

        # Pristine copies on every configure, so a patch is never applied
        # twice and a change to it always takes effect.
        foreach (line IN LISTS targets)
            string (REGEX REPLACE "^\\+\\+\\+ b/([^\t ]+).*$" "\\1" relative "${line}")
            get_filename_component (folder "${patched}/${relative}" DIRECTORY)
            file (MAKE_DIRECTORY "${folder}")
            file (COPY_FILE "${JUCE_MODULES_DIR}/${relative}" "${patched}/${relative}")
        endforeach()

        execute_process (COMMAND "${VANTOR_PATCH_PROGRAM}" --batch --forward --quiet --no-backup-if-mismatch -p1 -d "${patched}" -i "${patch_file}"
                         RESULT_VARIABLE failed OUTPUT_VARIABLE out ERROR_VARIABLE out)

        if (failed)
            message (FATAL_ERROR "JUCE patch ${patch_file} does not apply to ${JUCE_MODULES_DIR}:\n${out}")
        endif()
    endforeach()

    target_include_directories (${target} BEFORE PRIVATE "${patched}")
endfunction()
