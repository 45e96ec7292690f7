vorn_add_test(tst_checkout SOURCES tst_checkout.cpp LIBS vorn_checkout)

# One workstation of the several-workstations recording run; the test starts several at once.
add_executable(recording_worker recording_worker.cpp)
target_link_libraries(recording_worker PRIVATE vorn_checkout vorn_testsupport)
vorn_add_test(tst_recording SOURCES tst_recording.cpp LIBS vorn_checkout)
target_compile_definitions(tst_recording PRIVATE VORN_RECORDING_WORKER="$<TARGET_FILE:recording_worker>")
add_dependencies(tst_recording recording_worker)

# The bill's rules alone, without the checkout window.
vorn_add_test(tst_conta SOURCES tst_conta.cpp LIBS vorn_checkout)
