#include "dataset.h"
#include "schema.h"
#include "tdm.h"
#include "testsupport.h"
#include "values.h"

#include <QtTest>

using namespace velmora;

class TestData : public QObject {
    Q_OBJECT
private slots:
    void smoke();
};

void TestData::smoke()
{
    test::TestEnvironment env;
    const QString file = env.createDatabase();
    Tdm dm(env.path() + "/");
    dm.ADOConnection1.open(file);
    dm.Projekte.open();
    QCOMPARE(dm.Projekte.recordCount(), 0);
    dm.Projekte.append();
    dm.Projekte.setValue("Bezeichnung", "Erstes Projekt");
    dm.Projekte.setValue("Budget", "1.234,5");
    dm.Projekte.post();
    QCOMPARE(dm.Projekte.value("archiv").toInt(), 0);
    QVERIFY(dm.Projekte.value("Nr").toInt() > 0);
    dm.Projekte.close();
    dm.Projekte.open();
    QCOMPARE(dm.Projekte.recordCount(), 1);
    QCOMPARE(dm.Projekte.displayText("Budget"), QString("1.234,50 €"));
}

QTEST_MAIN(TestData)
#include "test_data.moc"
