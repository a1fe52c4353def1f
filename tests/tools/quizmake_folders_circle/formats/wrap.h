// Two folders that include each other, for the folder check to find.
#include "questions/question.h"
