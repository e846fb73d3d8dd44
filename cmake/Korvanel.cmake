# SPDX-FileCopyrightText: 2026 The QKorvanel plug-in developers
# SPDX-License-Identifier: GPL-3.0-or-later

# Shared build rules of the plug-in suite.

include(GNUInstallDirs)

# Built plug-ins are staged here, where a host's QPluginLoader (and the tests) find them.
set(KORVANEL_PLUGIN_OUTPUT_DIR "${CMAKE_BINARY_DIR}/plugins")
# The symbols a plug-in exports.
set(KORVANEL_PLUGIN_EXPORTS "${CMAKE_CURRENT_LIST_DIR}/plugin-exports.map")
# Installed plug-ins go to <libdir>/qkorvanel/plugins, the library folder that
# GNUInstallDirs chooses for the configured prefix (lib/<multiarch> for /usr on
# Debian). Derived on every run, so that a later change of the prefix moves it.
set(KORVANEL_INSTALL_PLUGINDIR "" CACHE STRING
    "Folder that receives the installed plug-ins, relative to the prefix or absolute (default: <libdir>/qkorvanel/plugins)")
if(KORVANEL_INSTALL_PLUGINDIR)
    set(KORVANEL_PLUGIN_DESTINATION "${KORVANEL_INSTALL_PLUGINDIR}")
else()
    set(KORVANEL_PLUGIN_DESTINATION "${CMAKE_INSTALL_LIBDIR}/qkorvanel/plugins")
endif()

if(KORVANEL_SANITIZE)
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer
                        -fno-sanitize-recover=all)
    add_link_options(-fsanitize=address,undefined)
endif()

# korvanel_apply_build_rules()
# Gives every library, plug-in and program of the project (tests, benchmarks
# and fuzz targets included) the warnings and the strict Qt defines: no
# implicit conversion between byte arrays, C strings, strings and URLs, no
# Qt keywords that clash with other libraries' names, no foreach, checked
# iterators and no narrowing in connect(). Called once all the folders are
# read, so a new target needs no line of its own.
function(korvanel_apply_build_rules)
    set(folders "${PROJECT_SOURCE_DIR}")
    while(folders)
        list(POP_FRONT folders folder)
        get_property(subfolders DIRECTORY "${folder}" PROPERTY SUBDIRECTORIES)
        list(APPEND folders ${subfolders})
        get_property(targets DIRECTORY "${folder}" PROPERTY BUILDSYSTEM_TARGETS)
        foreach(target IN LISTS targets)
            get_target_property(type ${target} TYPE)
            if(type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$")
                korvanel_target_build_rules(${target})
            endif()
        endforeach()
    endwhile()
endfunction()

# korvanel_target_build_rules(<target>)
# The warnings and the strict Qt defines of one target, for its own sources only.
function(korvanel_target_build_rules target)
    target_compile_options(${target} PRIVATE -Wall -Wextra)
    target_compile_definitions(${target} PRIVATE
        QT_NO_CAST_FROM_ASCII
        QT_NO_CAST_TO_ASCII
        QT_NO_URL_CAST_FROM_STRING
        QT_NO_CAST_FROM_BYTEARRAY
        QT_NO_FOREACH
        QT_NO_KEYWORDS
        QT_NO_NARROWING_CONVERSIONS_IN_CONNECT
        QT_STRICT_ITERATORS)
endfunction()

# korvanel_add_plugin(<name> SOURCES ... [LIBRARIES ...])
# Builds the Qt plug-in lib<name>.so into the staging folder and installs it.
function(korvanel_add_plugin name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBRARIES" ${ARGN})
    add_library(${name} MODULE ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_LIBRARIES})
    # A plug-in exports only its two entry points, so that two builds of one
    # class, and the libraries they link, stay private to each plug-in.
    # Hidden visibility leaves out what the standard library and Qt declare
    # visible (their templates instantiated here, type information), and
    # --exclude-libs what object libraries bring: the version script hides
    # everything else.
    set_target_properties(${name} PROPERTIES
        PREFIX "lib"
        LIBRARY_OUTPUT_DIRECTORY "${KORVANEL_PLUGIN_OUTPUT_DIR}"
        CXX_VISIBILITY_PRESET hidden
        VISIBILITY_INLINES_HIDDEN ON
        LINK_DEPENDS "${KORVANEL_PLUGIN_EXPORTS}")
    target_link_options(${name} PRIVATE "LINKER:--version-script=${KORVANEL_PLUGIN_EXPORTS}")
    install(TARGETS ${name} LIBRARY DESTINATION "${KORVANEL_PLUGIN_DESTINATION}")
    set_property(GLOBAL APPEND PROPERTY KORVANEL_PLUGINS ${name})
endfunction()

# korvanel_add_remote_backend(<name> <sources>...)
# The static library of a back-end reached over HTTP behind a browser
# sign-in, over the remote layer; its plug-ins and its tests link it.
function(korvanel_add_remote_backend name)
    add_library(${name} STATIC ${ARGN})
    target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC korvanelremotecloud)
endfunction()

# korvanel_add_test(<name> SOURCES ... [LIBRARIES ...] [PLUGINS ...] [FIXED_PORTS ...] [TIMEOUT s])
# A QTest executable run by ctest under the offscreen platform, in the private
# folders and logging rules that korvaneltestenvironment gives it however it
# is run; PLUGINS are built before it, so it can load them from the staging
# folder. FIXED_PORTS are the fixed loopback ports it listens on (the
# sign-ins' redirect ports): ctest runs no two tests that take one at once.
function(korvanel_add_test name)
    cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;LIBRARIES;PLUGINS;FIXED_PORTS" ${ARGN})
    if(NOT ARG_TIMEOUT)
        set(ARG_TIMEOUT 300)
    endif()
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE Qt6::Test korvaneltestenvironment korvaneltestsupport
                                          ${ARG_LIBRARIES})
    if(ARG_PLUGINS)
        add_dependencies(${name} ${ARG_PLUGINS})
    endif()
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES
        TIMEOUT ${ARG_TIMEOUT}
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QT_FORCE_STDERR_LOGGING=1;LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/support/lsan.supp:print_suppressions=0;UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")
    if(ARG_FIXED_PORTS)
        list(TRANSFORM ARG_FIXED_PORTS PREPEND "loopback-port-" OUTPUT_VARIABLE locks)
        set_tests_properties(${name} PROPERTIES RESOURCE_LOCK "${locks}")
    endif()
endfunction()
