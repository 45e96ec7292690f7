#include "dberror.h"
#include "dialogs.h"
#include "untdtmBrelvin.h"

#include <QApplication>
#include <QFileInfo>
#include <QLabel>
#include <QMainWindow>
#include <QSettings>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("VornBrelvin"));
    QApplication::setApplicationDisplayName(QStringLiteral("Vorn Brelvin"));

    // The data module exists before any window and lives as long as the process.
    TdtmBrelvin dataModule;

    const QFileInfo exe(QCoreApplication::applicationFilePath());
    QSettings ini(exe.absolutePath() + u'/' + exe.completeBaseName() + QStringLiteral(".ini"),
                  QSettings::IniFormat);
    TConnectionParams params;
    params.database = ini.value(QStringLiteral("VORN1/Database")).toString();
    params.port = ini.value(QStringLiteral("VORN1/Porta"), 3050).toInt();
    params.userName = ini.value(QStringLiteral("Acesso/User_Name"), QStringLiteral("sysdba")).toString();
    params.password = qEnvironmentVariable("VORN_DB_PASSWORD");

    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Vorn Brelvin"));
    auto *label = new QLabel(&window);
    label->setAlignment(Qt::AlignCenter);
    window.setCentralWidget(label);
    try {
        dataModule.ConnBrelvin.configure(params);
        dataModule.ConnBrelvin.open();
        TQuery q(dataModule.ConnBrelvin);
        q.add(QStringLiteral("SELECT")).add(QStringLiteral("RAZAO_SOCIAL,FANTASIA"));
        q.add(QStringLiteral("FROM PARAMETR")).add(QStringLiteral("WHERE CODIGO=1"));
        q.open();
        window.setWindowTitle(q.field(QStringLiteral("FANTASIA")).asString());
        label->setText(q.field(QStringLiteral("RAZAO_SOCIAL")).asString());
    } catch (const EDatabaseError &e) {
        dialogs().error(e.message());
        return 1;
    }
    window.showMaximized();
    return QApplication::exec();
}
