#include "formats/wrap.h"
