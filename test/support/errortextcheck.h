#pragma once

namespace VXS {
class SyncEngine;
}

namespace VXS::Test {

/**
 * Fails the running test whenever the engine reports an error without words:
 * an item that ends in an error with an empty text, or an empty sync error. A
 * person shown such an error cannot tell what went wrong, nor what to do. Every
 * fixture that makes an engine calls it once; it holds for all of the engine's
 * runs:
 *
 *     engine = std::make_unique<SyncEngine>(...);
 *     VXS::Test::failOnErrorsWithoutText(engine.get());
 */
void failOnErrorsWithoutText(SyncEngine *engine);

} // namespace VXS::Test
