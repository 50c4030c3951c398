# A feature's (or a shared area's) static library that is also a QML module,
# and the one list of QML modules that the client and its component tests import.
#
#   dovrek_add_feature(<target> URI <Uri> [IMPORTS ...] [SOURCES ...] [QML_FILES ...] [RESOURCES ...])
#
# The module's plugin target and its plugin class are both named after the URI
# (Dovrek.LanChat gives Dovrek_LanChatPlugin). dovrek_qml_modules() runs once,
# after every module is added: it makes `dovrek_qml_plugins`, which links every
# plugin, and generates app/QmlModules.h with DOVREK_IMPORT_STORE_QML_MODULES(),
# which imports the same list.
function(dovrek_add_feature target)
    cmake_parse_arguments(F "" "URI" "IMPORTS;SOURCES;QML_FILES;RESOURCES" ${ARGN})
    if(NOT F_URI OR F_UNPARSED_ARGUMENTS)
        message(FATAL_ERROR "dovrek_add_feature(${target}): URI missing or unknown arguments "
                            "'${F_UNPARSED_ARGUMENTS}'")
    endif()
    string(REPLACE "." "_" plugin "${F_URI}Plugin")
    string(REPLACE "." "/" uri_path "${F_URI}")
    qt_add_library(${target} STATIC)
    qt_add_qml_module(${target}
        URI ${F_URI}
        VERSION 1.0
        OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/qml/${uri_path}
        PLUGIN_TARGET ${plugin}
        CLASS_NAME ${plugin}
        # Named as dependencies, for the tools: a qmldir "import" would make
        # every document that imports this module import those too at run
        # time (the sign-in screen would load the whole store). Each file
        # imports what it uses.
        DEPENDENCIES ${F_IMPORTS}
        SOURCES ${F_SOURCES}
        QML_FILES ${F_QML_FILES}
        RESOURCES ${F_RESOURCES}
    )
    # The generated registration includes the module's headers by their bare names.
    target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR}/src PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
    set_property(GLOBAL APPEND PROPERTY DOVREK_QML_PLUGINS ${plugin})
endfunction()

function(dovrek_qml_modules)
    get_property(plugins GLOBAL PROPERTY DOVREK_QML_PLUGINS)
    add_library(dovrek_qml_plugins INTERFACE)
    target_link_libraries(dovrek_qml_plugins INTERFACE ${plugins})
    set(imports "")
    foreach(plugin ${plugins})
        string(APPEND imports " \\\n    Q_IMPORT_QML_PLUGIN(${plugin})")
    endforeach()
    set(generated ${CMAKE_BINARY_DIR}/generated)
    configure_file(${CMAKE_SOURCE_DIR}/cmake/QmlModules.h.in ${generated}/app/QmlModules.h @ONLY)
    target_include_directories(dovrek_qml_plugins INTERFACE ${generated})
endfunction()
