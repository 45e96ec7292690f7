#pragma once

// Qt's own Brazilian Portuguese texts for its standard buttons and dialogs ("Sim", "Não", "Cancelar"), from
// the translations the system installs with Qt. False when they are not installed: the program still runs,
// with those texts in English.
bool instalarTraducoes();
