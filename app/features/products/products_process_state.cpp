/*
 * Finds the products' process state through the current app root.
 */
#include "features/products/products_process_state.h"

ProductsProcessState::ProductsProcessState(AppRoot::Key) {}

ProductsProcessState& ProductsProcessState::instance() { return AppRoot::current().get<ProductsProcessState>(); }
