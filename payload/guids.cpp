// Instantiates the DirectInput GUIDs that the headers only declare
// (IID_IDirectInputEffectDriver among them).
#include <objbase.h>

#include <initguid.h>

#include <dinput.h>
#include <dinputd.h>
