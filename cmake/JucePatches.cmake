# Fixes to Debian's JUCE that the plug-in needs, applied to copies of the
# affected module files in the build tree (JUCE itself stays untouched and is
# not copied into the repository). A wrapper target given the patched folder
# first on its include path sees the fixed file wherever it includes the
# module's by its module path.
#
#   vantor_patch_juce_for (TARGET PATCH...)

find_program (VANTOR_PATCH_PROGRAM patch REQUIRED)

function (vantor_apply_juce_patch root patch_file)
    execute_process (COMMAND "${VANTOR_PATCH_PROGRAM}" --batch --forward --quiet --no-backup-if-mismatch -p1 -d "${root}" -i "${patch_file}"
                     RESULT_VARIABLE failed OUTPUT_VARIABLE out ERROR_VARIABLE out)

    if (failed)
        message (FATAL_ERROR "JUCE patch ${patch_file} does not apply to ${JUCE_MODULES_DIR}:\n${out}")
    endif()
endfunction()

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

        vantor_apply_juce_patch ("${patched}" "${patch_file}")
    endforeach()

    target_include_directories (${target} BEFORE PRIVATE "${patched}")
endfunction()

# The plug-in wrappers reach some of their own files by relative paths, which
# an include path cannot redirect; for those, the wrapper's whole module
# folder is copied, patched, and compiled in place of the original.
#
#   vantor_patch_juce_plugin_client (FORMAT PATCH...)   FORMAT: VST3, LV2...

function (vantor_patch_juce_plugin_client format)
    set (root "${CMAKE_BINARY_DIR}/juce-patched/plugin-client-${format}")
    set (client "${root}/juce_audio_plugin_client")
    file (REMOVE_RECURSE "${root}")
    file (MAKE_DIRECTORY "${root}")
    file (COPY "${JUCE_MODULES_DIR}/juce_audio_plugin_client" DESTINATION "${root}")

    foreach (patch_file IN LISTS ARGN)
        set_property (DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${patch_file}")
        vantor_apply_juce_patch ("${root}" "${patch_file}")
    endforeach()

    set (wrapper juce_audio_plugin_client_${format})
    get_target_property (sources ${wrapper} INTERFACE_SOURCES)
    list (TRANSFORM sources REPLACE "^.*/juce_audio_plugin_client/" "${client}/")
    set_property (TARGET ${wrapper} PROPERTY INTERFACE_SOURCES ${sources})
endfunction()

# A module the plug-in's shared code compiles from JUCE's own folder (its
# sources include their parts by relative paths): the whole module folder is
# copied, patched, and compiled in place of the original by every target.
#
#   vantor_patch_juce_module (MODULE PATCH...)   MODULE: juce_gui_basics...

function (vantor_patch_juce_module module)
    set (root "${CMAKE_BINARY_DIR}/juce-patched/module-${module}")
    file (REMOVE_RECURSE "${root}")
    file (MAKE_DIRECTORY "${root}")
    file (COPY "${JUCE_MODULES_DIR}/${module}" DESTINATION "${root}")

    foreach (patch_file IN LISTS ARGN)
        set_property (DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${patch_file}")
        vantor_apply_juce_patch ("${root}" "${patch_file}")
    endforeach()

    get_target_property (sources ${module} INTERFACE_SOURCES)
    list (TRANSFORM sources REPLACE "^.*/${module}/" "${root}/${module}/")
    set_property (TARGET ${module} PROPERTY INTERFACE_SOURCES ${sources})
endfunction()
