#pragma once

#include "untfraMesa.h"

#include <QCoreApplication>
#include <QLabel>
#include <QLayout>
#include <QStringList>
#include <QWidget>

#include <algorithm>
#include <functional>

// What a board shows, row by row and tile by tile in board order, as lines of text: names, places and sizes,
// visibility, colours and every label of every tile with its place in the tile. Two boards that show the same
// give the same lines, whichever of their tiles were made anew or moved. `extra` adds what a kind of tile
// keeps beyond the table tile. Pending layout requests are carried out first, as the next paint would.
inline QStringList retratoDoQuadro(QWidget *conteudo, const std::function<QString(TfraMesa *)> &extra = {})
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    const auto cor = [](QWidget *w) {
        return w->palette().color(QPalette::Window).name() + (w->autoFillBackground() ? "" : " (sem fundo)");
    };
    const auto visivel = [](QWidget *w) {
        return QString::fromLatin1(w->isVisible() ? "visível" : "oculto");
    };
    const auto lugar = [](const QRect &r) {
        return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
    };
    QStringList retrato;
    QLayout *quadro = conteudo->layout();
    for (int i = 0; i < quadro->count(); ++i) {
        QWidget *linha = quadro->itemAt(i)->widget();
        if (!linha) continue; // the stretch under the rows
        retrato << QStringLiteral("%1 altura %2 %3 em %4")
                       .arg(linha->objectName())
                       .arg(linha->maximumHeight())
                       .arg(visivel(linha), lugar(linha->geometry()));
        QList<QWidget *> filhos = linha->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
        std::sort(filhos.begin(), filhos.end(), [](QWidget *a, QWidget *b) { return a->x() < b->x(); });
        for (QWidget *filho : std::as_const(filhos)) {
            auto *tile = qobject_cast<TfraMesa *>(filho);
            if (!tile) {
                retrato << QStringLiteral("  não é um quadro");
                continue;
            }
            QStringList t{tile->objectName(),
                          QString::number(tile->iCodMesa),
                          QString::number(tile->minimumWidth()) + "-" + QString::number(tile->maximumWidth()),
                          lugar(tile->geometry()),
                          visivel(tile),
                          cor(tile),
                          tile->statusCaption(),
                          cor(tile->pnlStatus),
                          cor(tile->pnlStatus1)};
            for (QLabel *l : tile->findChildren<QLabel *>())
                t << l->objectName() + "=" + l->text() + " em " +
                         lugar(QRect(l->mapTo(tile, QPoint(0, 0)), l->size())) +
                         (l->isVisibleTo(tile) ? "" : " (oculto)");
            if (extra) t << extra(tile);
            retrato << "  " + t.join(QStringLiteral(" | "));
        }
    }
    retrato << QStringLiteral("%1 quadros em %2 linhas")
                   .arg(conteudo->findChildren<TfraMesa *>().size())
                   .arg(conteudo->findChildren<QWidget *>(Qt::FindDirectChildrenOnly).size());
    return retrato;
}
