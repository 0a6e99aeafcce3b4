/*
 * Default construction only; the screen adds no behaviour to its base.
 */
#include "screens/MyNewsViewController.h"

MyNewsViewController::MyNewsViewController() = default;
