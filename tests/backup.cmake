# The nightly backup script against the test server while the recording worker keeps recording sales.
vorn_add_test(tst_backup SOURCES tst_backup.cpp LIBS vorn_data)
target_compile_definitions(tst_backup PRIVATE VORN_RECORDING_WORKER="$<TARGET_FILE:recording_worker>"
                                              VORN_BACKUP_SCRIPT="${PROJECT_SOURCE_DIR}/scripts/backup.sh")
add_dependencies(tst_backup recording_worker)
