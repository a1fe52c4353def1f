/*
 * Defines the one ServicesState object that the services' references point into.
 */
#include "services/services_state.h"

ServicesState services_state;
