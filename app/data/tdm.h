#pragma once

#include "data/database.h"
#include "data/dataset.h"

#include <QObject>

namespace velmora {

// The data module: the one connection and the datasets through which every
// window reads and writes rows. The current row of a dataset is the record
// all windows treat as current.
class Tdm : public QObject {
    Q_OBJECT
public:
    explicit Tdm(const QString& programFolder, QObject* parent = nullptr);

    // Sets the report project beside the program; opens nothing.
    void DataModuleCreate(const QString& programFolder);

    Database ADOConnection1;

    Dataset Projekte;
    Dataset Typen;
    Dataset Auftraggeber;
    Dataset Kategorien;
    Dataset Prioquery;
    Dataset Status;
    Dataset Verantw;
    Dataset Aufgaben;
    Dataset Time;
    Dataset SumQuery;
    Dataset AWV;
    Dataset Optionen;

    QString reportProjectFile() const { return m_reportProject; }

    // The six datasets over the master tables, in start-up order.
    QList<Dataset*> masterDatasets();

private:
    void AufgabenCalcFields();
    void TimeCalcFields();

    QString m_reportProject;
};

} // namespace velmora
