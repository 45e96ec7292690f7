#include "untfraMesa.h"

#include "tcolor.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QTimeZone>
#include <QVBoxLayout>

namespace {
// Converted once: the board paints hundreds of tiles per rebuild.
const QColor &colour(int tcolor)
{
    static const QHash<int, QColor> known = [] {
        QHash<int, QColor> h;
        for (int c : {TfraMesa::clFundo, TfraMesa::clSelecionada, TfraMesa::clPadrao, 168, 255, 32768, 16711680,
                      6316128, TColors::clWhite, TColors::clGreen})
            h.insert(c, fromTColor(c));
        return h;
    }();
    static thread_local QColor other;
    const auto it = known.constFind(tcolor);
    if (it != known.constEnd())
        return *it;
    other = fromTColor(tcolor);
    return other;
}

void fill(QWidget *w, int tcolor)
{
    QPalette p = w->palette();
    p.setColor(QPalette::Window, colour(tcolor));
    w->setPalette(p);
    w->setAutoFillBackground(true);
}

// A panel that holds one label filling it. Hundreds of tiles are built at each rebuild, so the panels size
// their label themselves instead of each carrying a layout.
class Painel : public QWidget
{
public:
    Painel(QWidget *parent, QLabel *label) : QWidget(parent), m_label(label)
    {
        label->setParent(this);
        setContentsMargins(4, 0, 4, 0);
    }
    QSize sizeHint() const override
    {
        const QMargins m = contentsMargins();
        return m_label->sizeHint() + QSize(m.left() + m.right(), m.top() + m.bottom());
    }
    QSize minimumSizeHint() const override { return QSize(0, sizeHint().height()); }

protected:
    void resizeEvent(QResizeEvent *) override { m_label->setGeometry(contentsRect()); }

private:
    QLabel *m_label;
};

// What a clock on the wall reads at `t`, as a moment of no zone.
QDateTime leitura(const QDateTime &t) { return QDateTime(t.date(), t.time(), Qt::UTC); }

// Seconds from `from` to `now`. A board works this out twice for each of its hundreds of tiles, and every local
// time turned into an instant costs the C library a look at the zone file. Between two local times with no
// change of the zone's offset in between, the difference of the clock readings is the same and costs nothing:
// the zone's last change before `now` is looked up once per `now`, and only readings a day or more after it
// take the short way.
qint64 segundosEntre(const QDateTime &from, const QDateTime &now)
{
    if (from.timeSpec() != Qt::LocalTime || now.timeSpec() != Qt::LocalTime)
        return from.secsTo(now);
    struct TMudanca
    {
        QDateTime agora;
        bool conhecida = false;
        QDateTime depoisDe; // invalid: the zone never changed its offset before `agora`
    };
    static thread_local TMudanca ultima;
    if (ultima.agora != now || ultima.agora.isNull()) {
        ultima.agora = now;
        const QTimeZone zona = QTimeZone::systemTimeZone();
        ultima.conhecida = zona.isValid() && zona.hasTransitions();
        ultima.depoisDe = QDateTime();
        if (ultima.conhecida) {
            const QTimeZone::OffsetData mudanca = zona.previousTransition(now);
            if (mudanca.atUtc.isValid())
                ultima.depoisDe = leitura(mudanca.atUtc.toLocalTime()).addDays(1);
        }
    }
    const QDateTime de = leitura(from), ate = leitura(now);
    if (!ultima.conhecida || de > ate || (ultima.depoisDe.isValid() && de < ultima.depoisDe))
        return from.secsTo(now);
    return de.secsTo(ate);
}

QWidget *panel(QWidget *parent, const char *name, QLabel *label)
{
    auto *pnl = new Painel(parent, label);
    pnl->setObjectName(QString::fromLatin1(name));
    return pnl;
}

QLabel *label(const char *name)
{
    auto *l = new QLabel;
    l->setObjectName(QString::fromLatin1(name));
    return l;
}
} // namespace

TfraMesa::TfraMesa(QWidget *parent) : QFrame(parent)
{
    setFrameShape(QFrame::NoFrame);
    fill(this, clFundo);

    pnlStatus1 = new QWidget(this);
    pnlStatus1->setObjectName(QStringLiteral("pnlStatus1"));
    pnlStatus1->setFixedWidth(6);

    lblNumeroMesa = label("lblNumeroMesa");
    QFont bold = lblNumeroMesa->font();
    bold.setBold(true);
    lblNumeroMesa->setFont(bold);
    {
        QPalette p = lblNumeroMesa->palette();
        p.setColor(QPalette::WindowText, colour(6316128));
        lblNumeroMesa->setPalette(p);
    }
    pnlStatus = label("pnlStatus");
    pnlStatus->setAlignment(Qt::AlignCenter);
    pnlStatus->setContentsMargins(6, 1, 6, 1);
    {
        QPalette p = pnlStatus->palette();
        p.setColor(QPalette::WindowText, colour(TColors::clWhite));
        pnlStatus->setPalette(p);
    }
    pnlNumeroMesa = new QWidget(this);
    pnlNumeroMesa->setObjectName(QStringLiteral("pnlNumeroMesa"));
    auto *numero = new QHBoxLayout(pnlNumeroMesa);
    numero->setContentsMargins(4, 2, 4, 0);
    numero->addWidget(lblNumeroMesa, 1);
    numero->addWidget(pnlStatus);

    lblObservacao = label("lblObservacao");
    lblObservacao->setWordWrap(true);
    lblObservacao->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    pnlObservacao = panel(this, "pnlObservacao", lblObservacao);

    lblTempoAberta = label("lblTempoAberta");
    pnlTempoAberta = panel(this, "pnlTempoAberta", lblTempoAberta);

    lblGarcom = label("lblGarcom");
    pnlgarcom = panel(this, "pnlgarcom", lblGarcom);

    lblVlrTotal = label("lblVlrTotal");
    lblVlrTotal->setFont(bold);
    {
        QPalette p = lblVlrTotal->palette();
        p.setColor(QPalette::WindowText, colour(TColors::clGreen));
        lblVlrTotal->setPalette(p);
    }
    pnlVlrTotal = panel(this, "pnlVlrTotal", lblVlrTotal);

    m_coluna = new QVBoxLayout;
    m_coluna->setContentsMargins(0, 0, 0, 2);
    m_coluna->setSpacing(0);
    m_coluna->addWidget(pnlNumeroMesa);
    m_coluna->addWidget(pnlObservacao, 1);
    m_coluna->addWidget(pnlTempoAberta);
    m_coluna->addWidget(pnlgarcom);
    m_coluna->addWidget(pnlVlrTotal);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(pnlStatus1);
    row->addLayout(m_coluna, 1);

    setStatus(QStringLiteral("Mesa"), clPadrao);
}

void TfraMesa::setStatus(const QString &caption, int tcolor)
{
    pnlStatus->setText(caption);
    if (tcolor == m_status)
        return;
    m_status = tcolor;
    fill(pnlStatus, tcolor);
    fill(pnlStatus1, tcolor);
}

QString TfraMesa::statusCaption() const { return pnlStatus->text(); }

void TfraMesa::inserirNaColuna(int posicao, QWidget *w, int stretch)
{
    m_coluna->insertWidget(posicao, w, stretch);
}

void TfraMesa::setBackground(int tcolor)
{
    if (tcolor == m_background)
        return;
    m_background = tcolor;
    fill(this, tcolor);
}

QString TfraMesa::tempoDecorrido(const QDateTime &from, const QDateTime &now)
{
    if (!from.isValid() || !now.isValid())
        return QStringLiteral("00:00");
    // Only the time of day of the difference counts, as on a clock face.
    const qint64 secs = std::abs(segundosEntre(from, now)) % 86400;
    // Written digit by digit: hundreds of tiles take two each per rebuild.
    const int horas = int(secs / 3600), minutos = int((secs % 3600) / 60);
    const QChar texto[] = {QChar(u'0' + horas / 10), QChar(u'0' + horas % 10), QChar(u':'),
                           QChar(u'0' + minutos / 10), QChar(u'0' + minutos % 10)};
    return QString(texto, 5);
}

QString TfraMesa::textoTempo(const QDateTime &inicio, const QDateTime &ultimo, const QDateTime &now)
{
    return QStringLiteral("Aberta: ") + tempoDecorrido(inicio, now) + QStringLiteral("\nUltimo: ") +
           tempoDecorrido(ultimo, now);
}

void TfraMesa::mouseReleaseEvent(QMouseEvent *event)
{
    QFrame::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked(iCodMesa);
}

TStatusMesa statusMesa(const QString &status, bool filtrado)
{
    if (status == QLatin1String("E"))
        return {QStringLiteral("Ocupada"), filtrado ? 255 : 168};
    if (status == QLatin1String("R"))
        return {QStringLiteral("Reservada"), 32768};
    if (status == QLatin1String("I"))
        return {QStringLiteral("Cozinha"), 16711680};
    return {QStringLiteral("Mesa"), TfraMesa::clPadrao};
}

int ColunasDoQuadro(int largura)
{
    if (largura > 1460)
        return 7;
    if (largura > 1040)
        return 6;
    if (largura > 880)
        return 5;
    if (largura > 700)
        return 4;
    return 3;
}

int LinhasDoQuadro(int altura)
{
    if (altura > 1000)
        return 5;
    if (altura > 700)
        return 4;
    if (altura > 580)
        return 3;
    if (altura > 500)
        return 2;
    return 1;
}
