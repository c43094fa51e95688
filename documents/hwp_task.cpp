#include "documents/hwp_task.h"
