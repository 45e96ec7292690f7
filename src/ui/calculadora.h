#pragma once

#include <QString>

// The desktop's calculator, started from the lists with Alt+F5. Its command is the setting "Calculadora" of
// section "Programas" in the program's INI file (next to the executable), by default the system's own
// calculator. The command is a program path, started without a shell and without arguments.
QString ComandoCalculadora();
// False when it could not be started; the caller then does nothing.
bool IniciaCalculadora();
