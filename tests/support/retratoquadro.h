#pragma once

#include "untfraMesa.h"

#include <QLabel>
#include <QLayout>
#include <QStringList>
#include <QWidget>

#include <functional>

// What a board shows, row by row and tile by tile in board order, as lines of text: names, sizes, visibility,
// colours and every label of every tile. Two boards that show the same give the same lines, whichever of
// their tiles were made anew. `extra` adds what a kind of tile keeps beyond the table tile.
inline QStringList retratoDoQuadro(QWidget *conteudo, const std::function<QString(TfraMesa *)> &extra = {})
{
    const auto cor = [](QWidget *w) {
        return w->palette().color(QPalette::Window).name() + (w->autoFillBackground() ? "" : " (sem fundo)");
    };
    const auto visivel = [](QWidget *w) { return QString::fromLatin1(w->isVisible() ? "visível" : "oculto"); };
    QStringList retrato;
    QLayout *quadro = conteudo->layout();
    for (int i = 0; i < quadro->count(); ++i) {
        QWidget *linha = quadro->itemAt(i)->widget();
        if (!linha) continue; // the stretch under the rows
        retrato << QStringLiteral("%1 altura %2 %3")
                       .arg(linha->objectName())
                       .arg(linha->maximumHeight())
                       .arg(visivel(linha));
        for (int j = 0; j < linha->layout()->count(); ++j) {
            auto *tile = qobject_cast<TfraMesa *>(linha->layout()->itemAt(j)->widget());
            if (!tile) {
                retrato << QStringLiteral("  não é um quadro");
                continue;
            }
            QStringList t{tile->objectName(),     QString::number(tile->iCodMesa),
                          QString::number(tile->minimumWidth()) + "-" + QString::number(tile->maximumWidth()),
                          visivel(tile),          cor(tile),
                          tile->statusCaption(),  cor(tile->pnlStatus),
                          cor(tile->pnlStatus1)};
            for (QLabel *l : tile->findChildren<QLabel *>())
                t << l->objectName() + "=" + l->text() + (l->isVisibleTo(tile) ? "" : " (oculto)");
            if (extra) t << extra(tile);
            retrato << "  " + t.join(QStringLiteral(" | "));
        }
    }
    retrato << QStringLiteral("%1 quadros em %2 linhas")
                   .arg(conteudo->findChildren<TfraMesa *>().size())
                   .arg(conteudo->findChildren<QWidget *>(Qt::FindDirectChildrenOnly).size());
    return retrato;
}
