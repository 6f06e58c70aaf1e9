/*
 * Holds a vector of G-code lines and gives the raw text of each as one row of a flat list; the
 * whole vector is replaced at once with a model reset.
 */
#include "kvGCodeLinesModel.h"

kvGCodeLinesModel::kvGCodeLinesModel(QObject *pParent)
    : QAbstractListModel(pParent)
{ }

// Taken by value and moved in, so a caller that passes a temporary or moves its vector in hands
// over the lines without a second copy. The reset around the swap makes attached views drop every
// row and index they held before reading the new count.
void kvGCodeLinesModel::setLines(QVector<kvGCode> pLines)
{
    beginResetModel();
    m_lines = std::move(pLines);
    endResetModel();
}

int kvGCodeLinesModel::rowCount(const QModelIndex &pParent) const
{
    // A flat list: only the invisible root has rows, and any valid parent has none, so no view
    // sees a tree.
    return pParent.isValid() ? 0 : m_lines.size();
}

QVariant kvGCodeLinesModel::data(const QModelIndex &pIndex, int pRole) const
{
    // Only the display role has data; any other role, an invalid index or a row past the end gives
    // an empty QVariant.
    if (pRole != Qt::DisplayRole || !pIndex.isValid() || pIndex.row() >= m_lines.size())
        return QVariant();
    return m_lines.at(pIndex.row()).Raw();
}
