#include "signinprompt.h"

namespace VXS {

namespace {
    SignInPrompt::Factory &registeredFactory()
    {
        // Filled while the library's static objects are made: no order among them is assumed.
        static SignInPrompt::Factory factory;
        return factory;
    }
}

SignInPrompt::~SignInPrompt() = default;

SignInPrompt *SignInPrompt::create(QObject *parent)
{
    const auto &factory = registeredFactory();
    return factory ? factory(parent) : nullptr;
}

void SignInPrompt::setFactory(Factory factory)
{
    registeredFactory() = std::move(factory);
}

} // namespace VXS
