# Tests of the resources library.
vx_add_test(testresourcetrees)
vx_add_test(testiconlookup SOURCES themefixture.qrc coloredonly.qrc darkonly.qrc)
vx_add_test_variant(testiconlookup forcedark ENV TESSARYN_FORCE_DARK_MODE=1)
vx_add_test_variant(testiconlookup forcedarkyes ENV TESSARYN_FORCE_DARK_MODE=yes)
vx_add_test(testcoreicons)
vx_add_test(testlazyicon)
vx_add_test(testqmlresources)

# The resources library alone, with no other library of the client in the
# process: vx_add_test links every test with the support library, which brings
# the user-interface and sync libraries along.
add_executable(resourcesalone ${CMAKE_CURRENT_LIST_DIR}/resourcesalone.cpp)
target_link_libraries(resourcesalone PRIVATE TessarynResources Qt6::Gui Qt6::Qml Qt6::Quick Qt6::Test)
target_compile_options(resourcesalone PRIVATE ${VX_TEST_PROGRAM_OPTIONS})
set_target_properties(resourcesalone PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/test/bin)
add_test(NAME resourcesalone COMMAND ${VX_TEST_RUNNER} $<TARGET_FILE:resourcesalone>)
set_tests_properties(resourcesalone PROPERTIES TIMEOUT 300)
