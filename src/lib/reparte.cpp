#include "reparte.h"

#include "Lib.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

namespace {

// An amount in cents times a weight in cents may pass 64 bits (a bill of millions on a line of millions).
__extension__ typedef __int128 Largo;

} // namespace

QList<double> Reparte(double valor, const QList<double> &pesos)
{
    const qsizetype n = pesos.size();
    if (n == 0) return {};
    const qint64 total = Centavos(valor);
    std::vector<qint64> peso(static_cast<size_t>(n));
    qint64 soma = 0;
    for (qsizetype i = 0; i < n; ++i)
        soma += peso[static_cast<size_t>(i)] = Centavos(pesos[i]);
    if (soma == 0) {
        std::fill(peso.begin(), peso.end(), 1);
        soma = n;
    }
    if (soma < 0) {
        for (qint64 &p : peso)
            p = -p;
        soma = -soma;
    }
    // Each part rounded down, with what it lost (its remainder over the sum of the weights); the cents left
    // over are fewer than the lines.
    std::vector<qint64> parte(peso.size());
    std::vector<Largo> resto(peso.size());
    qint64 dado = 0;
    for (size_t i = 0; i < peso.size(); ++i) {
        const Largo exato = static_cast<Largo>(total) * peso[i];
        Largo q = exato / soma;
        Largo r = exato % soma;
        if (r < 0) {
            --q;
            r += soma;
        }
        parte[i] = static_cast<qint64>(q);
        resto[i] = r;
        dado += parte[i];
    }
    std::vector<size_t> ordem(peso.size());
    std::iota(ordem.begin(), ordem.end(), size_t(0));
    std::stable_sort(ordem.begin(), ordem.end(), [&](size_t a, size_t b) { return resto[a] > resto[b]; });
    for (qint64 k = 0; k < total - dado; ++k)
        ++parte[ordem[static_cast<size_t>(k)]];
    QList<double> partes;
    partes.reserve(n);
    for (qint64 c : parte)
        partes << static_cast<double>(c) / 100.0;
    return partes;
}

qint64 Centavos(double valor)
{
    return std::llround(TauxNumero::RoundABNT(valor, 2, 0.00001) * 100.0);
}
