vorn_add_test(tst_app SOURCES tst_app.cpp LIBS vorn_app)
# The start-up tests also run the program itself, as a workstation does.
add_dependencies(tst_app VornBrelvin)
target_compile_definitions(tst_app PRIVATE VORN_PROGRAM="$<TARGET_FILE:VornBrelvin>")
