# Virtual-files plug-ins for the plug-in manager's tests. Each is built as the
# plug-in of the mode "wincfapi" into a directory of its own, with the metadata
# and behaviour its case needs.

# vx_add_test_vfs_plugin(<case> [IID id] [TYPE type] [VERSION version] [HYDRATES_ON_OPEN true|false] [DEFINES defs...])
function(vx_add_test_vfs_plugin case)
    cmake_parse_arguments(P "" "IID;TYPE;VERSION;HYDRATES_ON_OPEN" "DEFINES" ${ARGN})
    if(NOT P_IID)
        set(P_IID "org.tessaryn.PluginFactory")
    endif()
    if(NOT P_TYPE)
        set(P_TYPE "vfs")
    endif()
    if(NOT P_VERSION)
        set(P_VERSION "${PROJECT_VERSION}")
    endif()
    set(_gen ${CMAKE_BINARY_DIR}/test/plugin-sources/${case})
    set(VX_PLUGIN_IID ${P_IID})
    configure_file(${CMAKE_CURRENT_LIST_DIR}/testvfsplugin.h.in ${_gen}/testvfsplugin.h @ONLY)
    set(_extra "")
    if(DEFINED P_HYDRATES_ON_OPEN)
        set(_extra ", \"hydratesOnOpen\": ${P_HYDRATES_ON_OPEN}")
    endif()
    file(WRITE ${_gen}/metadata.json.tmp "{ \"type\": \"${P_TYPE}\", \"version\": \"${P_VERSION}\"${_extra} }\n")
    configure_file(${_gen}/metadata.json.tmp ${_gen}/metadata.json COPYONLY)

    set(_target vx_test_vfs_plugin_${case})
    add_library(${_target} MODULE
        ${_gen}/testvfsplugin.h
        ${CMAKE_CURRENT_LIST_DIR}/testvfsplugin.cpp
        ${CMAKE_CURRENT_SOURCE_DIR}/support/testvfsbackend.h)
    set_target_properties(${_target} PROPERTIES
        OUTPUT_NAME Tessaryn_vfs_wincfapi
        LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/test/plugins/${case})
    target_include_directories(${_target} PRIVATE ${_gen} ${CMAKE_CURRENT_SOURCE_DIR})
    target_compile_definitions(${_target} PRIVATE ${P_DEFINES})
    target_compile_options(${_target} PRIVATE ${VX_TEST_PROGRAM_OPTIONS})
    target_link_libraries(${_target} PRIVATE TessarynCsync)
    list(APPEND VX_TEST_VFS_PLUGINS ${_target})
    set(VX_TEST_VFS_PLUGINS ${VX_TEST_VFS_PLUGINS} PARENT_SCOPE)
endfunction()

set(VX_TEST_VFS_PLUGINS)
vx_add_test_vfs_plugin(good)
vx_add_test_vfs_plugin(wrongiid IID "org.example.PluginFactory")
vx_add_test_vfs_plugin(wrongtype TYPE "sync")
vx_add_test_vfs_plugin(wrongversion VERSION "7.1.0")
vx_add_test_vfs_plugin(noopenhydration HYDRATES_ON_OPEN false)
vx_add_test_vfs_plugin(notfactory DEFINES VX_PLUGIN_NOT_A_FACTORY)
vx_add_test_vfs_plugin(othercreated DEFINES VX_PLUGIN_CREATES_OTHER_OBJECT)
vx_add_test_vfs_plugin(unloadable DEFINES VX_PLUGIN_UNLOADABLE)
# The tests find the plug-ins in their directories at run time.
add_dependencies(testvfsplugins Tessaryn_vfs_off ${VX_TEST_VFS_PLUGINS})

# The Windows virtual-files plug-in and its Cloud Files layer.
vx_add_test(testvfswinplugin)
add_dependencies(testvfswinplugin Tessaryn_vfs_wincfapi)
vx_add_test(testcfapilayer LIBS TessarynCfApi)
vx_add_test(testcfapiutil LIBS Tessaryn_vfs_wincfapi_core)
vx_add_test(testvfswinregistration LIBS Tessaryn_vfs_wincfapi_core)
vx_add_test(testcfapiplaceholders LIBS TessarynCfApi)
vx_add_test(testvfswinhydration LIBS Tessaryn_vfs_wincfapi_core)
vx_add_test(testvfswinplaceholders LIBS Tessaryn_vfs_wincfapi_core)
vx_add_test(testvfswinsync LIBS Tessaryn_vfs_wincfapi_core)
# A folder that leaves virtual files gets the backend of full sync from its plug-in.
add_dependencies(testvfswinsync Tessaryn_vfs_off)
