#pragma once

#include "kvGCode.h"

#include <QAbstractListModel>
#include <QVector>

// The raw text of G-code lines, one row each, for a read-only view. Texts are taken when
// shown, so a file of millions of lines costs no copy of them.
class kvGCodeLinesModel : public QAbstractListModel
{
    Q_OBJECT
public:
    explicit kvGCodeLinesModel(QObject *pParent = nullptr);

    void setLines(QVector<kvGCode> pLines);

    int rowCount(const QModelIndex &pParent = QModelIndex()) const override;
    QVariant data(const QModelIndex &pIndex, int pRole = Qt::DisplayRole) const override;

private:
    QVector<kvGCode> m_lines;
};
