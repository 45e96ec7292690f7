#pragma once

#include <QString>

// Values the checkout windows share with each other for the life of the process.
namespace CheckoutGlobais {
// Number of the current receipt printer ("1" when the checkout opens; "0" means printer 10), as the printer
// choice leaves it; the receipt windows print on it.
inline QString sNrImpressora = QStringLiteral("1");
// Number of the last sale recorded, for the after-sale print menu.
inline int iUltimaVenda = 0;
} // namespace CheckoutGlobais
