/*
 * Sets only the flag; running work sees it through isCancelled().
 */
#include "viewers/reader/Operation.h"

void Operation::cancel() {
    cancelled_.store(true);
}
