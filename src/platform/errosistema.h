#pragma once

#include <QString>

// The system's reason for a failed call (an errno value), in the user's language: the C library speaks the
// machine's locale, often English, and a till shows Portuguese. A reason without a text of its own is named by
// its number.
QString textoErroSistema(int codigo);
