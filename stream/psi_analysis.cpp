#include "psi_analysis.h"
