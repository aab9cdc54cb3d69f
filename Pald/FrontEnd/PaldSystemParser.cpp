/*
 * Routes each system element to one of two parsers, chosen by its key. wantsSystem and the three
 * delivery methods use the same choice, so an element accepted by a parser is delivered to that
 * parser. Either parser exists only after its handler has been set.
 */
#include "FrontEnd/PaldSystemParser.h"

#include "KLV/Assertion.h"
#include "Labels/FrontEndLabels.h"

PaldSystemParser::~PaldSystemParser()
{
    proxy_.reset();
    sdticp_.reset();
}

void PaldSystemParser::setErrorHandler(ErrorHandler& errorHandler)
{
    errorHandler_ = &errorHandler;
    if (sdticp_)
        sdticp_->setErrorHandler(errorHandler);
    if (proxy_)
        proxy_->setErrorHandler(errorHandler);
}

void PaldSystemParser::setSDTICPSystemHandler(MXFSDTICPSystemHandler& handler)
{
    // Setting a handler again replaces the parser. The new one is given the stored error handler,
    // and setErrorHandler updates existing parsers, so the setters work in either order.
    sdticp_ = std::make_unique<MXFSDTICPSystemParser>(handler);
    if (errorHandler_ != nullptr)
        sdticp_->setErrorHandler(*errorHandler_);
}

void PaldSystemParser::setGDProxySystemHandler(MXFGDProxySystemHandler& handler)
{
    proxy_ = std::make_unique<MXFGDProxySystemParser>(handler);
    if (errorHandler_ != nullptr)
        proxy_->setErrorHandler(*errorHandler_);
}

MXFGCSystemHandler* PaldSystemParser::parserFor(KLVKey const& key) const
{
    if (GCSystemScheme1Mask.matches(key))
        return proxy_.get();
    return sdticp_.get();
}

MXFGCSystemHandler& PaldSystemParser::currentParser(KLVKey const& key) const
{
    MXFGCSystemHandler* const parser = parserFor(key);
    // wantsSystem declines elements without a parser, so getting here without one means that the
    // caller skipped that question.
    util::assertion_check(parser != nullptr, "current handler is present");
    return *parser;
}

bool PaldSystemParser::wantsSystem(KLVKey const& key)
{
    MXFGCSystemHandler* const parser = parserFor(key);
    return parser != nullptr && parser->wantsSystem(key);
}

void PaldSystemParser::systemLocalSet(KLVKey const& key, MXFSystemLocalItems const& items)
{
    currentParser(key).systemLocalSet(key, items);
}

void PaldSystemParser::systemFixedLengthPack(KLVKey const& key, std::vector<unsigned char> const& value)
{
    currentParser(key).systemFixedLengthPack(key, value);
}

void PaldSystemParser::systemVariableLengthPack(KLVKey const& key, std::vector<std::vector<unsigned char>> const& items)
{
    currentParser(key).systemVariableLengthPack(key, items);
}
