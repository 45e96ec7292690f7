/*
 * Holds the process's single fiscal component, built on first use.
 */
#include "nfemodelo.h"

TComponenteNFe &componenteNFe()
{
    static TComponenteNFe componente;
    return componente;
}
