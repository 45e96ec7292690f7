#include <QtTest>
class TstCustomers : public QObject
{
    Q_OBJECT
};
QTEST_MAIN(TstCustomers)
#include "tst_customers.moc"
