#include "lists/gridlayout.h"

#include "lists/datagrid.h"

#include <QHash>
#include <QHeaderView>
#include <QSet>
#include <QSettings>

namespace velmora {

namespace {

// Widths beyond this are no column a screen can show: a damaged value.
constexpr int kLargestWidth = 4000;

// A settings group read and written without regard to the case of its
// own name and of its value names; writing drops other spellings.
class Group {
public:
    Group(QSettings& settings, const QString& name) : m_settings(settings)
    {
        QString actual = name;
        const QStringList groups = settings.childGroups();
        for (const QString& g : groups) {
            if (g.compare(name, Qt::CaseInsensitive) == 0) {
                actual = g;
                if (g == name)
                    break;
            }
        }
        m_settings.beginGroup(actual);
        const QStringList keys = m_settings.childKeys();
        for (const QString& k : keys)
            m_keys.insert(k.toLower(), k);
    }
    ~Group() { m_settings.endGroup(); }
    Group(const Group&) = delete;
    Group& operator=(const Group&) = delete;

    QVariant value(const QString& name) const
    {
        const auto it = m_keys.constFind(name.toLower());
        return it == m_keys.constEnd() ? QVariant() : m_settings.value(it.value());
    }

    void setValue(const QString& name, const QVariant& value)
    {
        const QStringList keys = m_settings.childKeys();
        for (const QString& k : keys) {
            if (k != name && k.compare(name, Qt::CaseInsensitive) == 0)
                m_settings.remove(k);
        }
        m_settings.setValue(name, value);
    }

private:
    QSettings& m_settings;
    QHash<QString, QString> m_keys; // lower-case name -> name in the file
};

// The stored width, or 0 when there is none that makes sense: narrower
// than the header lets a column be dragged it would be a sliver nobody sees.
int storedWidth(const Group& group, int position, int minimumWidth)
{
    const QVariant v = group.value(QStringLiteral("Col%1").arg(position));
    if (!v.isValid())
        return 0;
    bool ok = false;
    const int width = v.toString().trimmed().toInt(&ok);
    return ok && width > 0 && width >= minimumWidth && width <= kLargestWidth ? width : 0;
}

} // namespace

QVector<GridColumn> readGridLayout(QSettings& settings, const GridLayoutPlace& place,
                                   const QVector<GridColumn>& defaults,
                                   const std::function<int(const GridColumn&)>& defaultWidth, int minimumWidth)
{
    const Group group(settings, place.group);
    const int count = std::min<int>(place.count, static_cast<int>(defaults.size()));

    // The list's spelling of one of its own columns, or nothing: a column of
    // the table that the list does not show (its record number, a remark)
    // would push one of the list's columns out for good.
    auto known = [&](const QString& field) -> QString {
        if (field.isEmpty())
            return {};
        for (const GridColumn& d : defaults) {
            if (d.field.compare(field, Qt::CaseInsensitive) != 0)
                continue;
            for (const QString& f : place.fields) {
                if (f.compare(field, Qt::CaseInsensitive) == 0)
                    return f;
            }
            return d.field;
        }
        return {};
    };

    // First the positions whose stored field is sound.
    QVector<GridColumn> result(count);
    QVector<bool> stored(count, false);
    QSet<QString> used;
    for (int n = 1; n <= count; ++n) {
        const QString field = known(group.value(QStringLiteral("Field%1").arg(n)).toString().trimmed());
        if (field.isEmpty() || used.contains(field.toLower()))
            continue;
        used.insert(field.toLower());
        GridColumn column;
        column.field = field;
        const GridColumn* byDefault = nullptr;
        for (const GridColumn& d : defaults) {
            if (d.field.compare(field, Qt::CaseInsensitive) == 0)
                byDefault = &d;
        }
        const QVariant title = group.value(QStringLiteral("FieldTitel%1").arg(n));
        column.header = title.isValid() ? title.toString() : (byDefault ? byDefault->header : field);
        const int width = storedWidth(group, n, minimumWidth);
        GridColumn sized = byDefault ? *byDefault : column;
        column.width = width > 0 ? width : defaultWidth(sized);
        result[n - 1] = column;
        stored[n - 1] = true;
    }

    // Every other position keeps its default column, unless that column
    // already stands elsewhere: then the next default column not shown yet.
    for (int n = 1; n <= count; ++n) {
        if (stored[n - 1])
            continue;
        const GridColumn* pick = nullptr;
        if (!used.contains(defaults[n - 1].field.toLower())) {
            pick = &defaults[n - 1];
        } else {
            for (const GridColumn& d : defaults) {
                if (!used.contains(d.field.toLower())) {
                    pick = &d;
                    break;
                }
            }
        }
        if (!pick)
            pick = &defaults[n - 1];
        used.insert(pick->field.toLower());
        GridColumn column = *pick;
        const int width = storedWidth(group, n, minimumWidth);
        column.width = width > 0 ? width : defaultWidth(*pick);
        result[n - 1] = column;
    }

    // The bar follows the field, wherever the column now stands.
    for (GridColumn& column : result)
        column.progress = !place.progressField.isEmpty() && column.field == place.progressField;
    return result;
}

void writeGridLayout(QSettings& settings, const GridLayoutPlace& place, const QVector<GridColumn>& columns,
                     int markerWidth)
{
    // Other spellings of the group's name are one group with it.
    const QStringList groups = settings.childGroups();
    for (const QString& g : groups) {
        if (g != place.group && g.compare(place.group, Qt::CaseInsensitive) == 0)
            settings.remove(g);
    }
    Group group(settings, place.group);
    const int count = std::min<int>(place.count, static_cast<int>(columns.size()));
    group.setValue(QStringLiteral("Col0"), markerWidth);
    for (int n = 1; n <= count; ++n) {
        const GridColumn& column = columns[n - 1];
        group.setValue(QStringLiteral("Field%1").arg(n), column.field);
        group.setValue(QStringLiteral("FieldTitel%1").arg(n), column.header);
        group.setValue(QStringLiteral("Col%1").arg(n), column.width);
    }
}

void loadGridLayout(DataGrid& grid, QSettings& settings, const GridLayoutPlace& place)
{
    QVector<GridColumn> columns = readGridLayout(
        settings, place, grid.defaultColumns(), [&grid](const GridColumn& c) { return grid.defaultWidth(c); },
        grid.horizontalHeader()->minimumSectionSize());
    // Columns beyond the stored count stay as the list has them.
    const QVector<GridColumn> current = grid.positionColumns();
    for (qsizetype i = columns.size(); i < current.size(); ++i)
        columns << current[i];
    grid.setPositionColumns(columns);
}

void saveGridLayout(const DataGrid& grid, QSettings& settings, const GridLayoutPlace& place)
{
    writeGridLayout(settings, place, grid.positionColumns(), grid.verticalHeader()->width());
}

} // namespace velmora
