#pragma once

#include "dbconnection.h"

#include <QString>
#include <QTemporaryDir>
#include <memory>

class TdtmBrelvin;

// Test databases: copies of the template built from the schema (plus a small seed), one per test case that
// writes, so every case starts from the same state.
namespace TestDb {

QString templatePath();
// A new copy of the template in a folder that lives as long as the test program; returns its path.
QString freshCopy();
// Makes sure the process-wide data module exists and points its connection at a fresh copy; returns the path.
QString openFresh();
// The data module of the test program (created on first use).
TdtmBrelvin &module();
// Runs a statement on the module's connection (test setup); throws EDatabaseError on failure.
void exec(const QString &sql);
// First column of the first row of a select, or an invalid QVariant when there is no row.
QVariant scalar(const QString &sql);

} // namespace TestDb

// A Firebird server on 127.0.0.1 that the test script starts, for the tests that need several attachments
// from outside or a connection cut from the server side. Described by VORN_TEST_FB_* variables.
namespace TestServer {

bool available();
QString skipReason();
// Copies the template into the server's folder; returns the connection parameters for it. Its accounts have
// the rights a workstation's account gets, nothing more; the test account may also take the administrator
// role.
TConnectionParams freshDatabase();
// The same database as the administrator role, which may cut other attachments.
TConnectionParams asAdmin(TConnectionParams params);
// A second account that is not the test account (VORN_TEST_FB_STATION_*): the rights on the tables, and never
// the administrator role.
bool stationAvailable();
TConnectionParams asStation(TConnectionParams params);

} // namespace TestServer
