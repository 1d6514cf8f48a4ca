/*
 * Hands out one shared opener slot, built empty on first call.
 */
#include "DisplayMenus.h"

DisplayMenuOpener& editorMenuOpener()
{
    static DisplayMenuOpener opener;
    return opener;
}
