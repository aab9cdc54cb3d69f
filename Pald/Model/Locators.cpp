/*
 * Supplies the locator classes with what their factories need: a name, a set key, the class's own
 * properties and, for the two concrete classes, a way to create an object.
 */
#include "Model/Locators.h"

#include "Labels/CommonLabels.h"

char const* const ClassInfo<GenericLocator>::name = "GenericLocator";
KLVKey const& ClassInfo<GenericLocator>::setKey()
{
    return GenericLocatorKey;
}
std::vector<PropertySpec<GenericLocator>> ClassInfo<GenericLocator>::properties()
{
    // With no entries here, the factory's table equals the one inherited from its base.
    return {};
}

std::shared_ptr<NetworkLocator> NetworkLocator::create()
{
    // The constructor is protected, so std::make_shared could not reach it.
    return std::shared_ptr<NetworkLocator>(new NetworkLocator());
}
char const* const ClassInfo<NetworkLocator>::name = "NetworkLocator";
KLVKey const& ClassInfo<NetworkLocator>::setKey()
{
    return NetworkLocatorKey;
}
std::vector<PropertySpec<NetworkLocator>> ClassInfo<NetworkLocator>::properties()
{
    // As a required property, a missing value is reported, yet the object is still created and
    // keeps its initial string.
    return {valueProperty("NetworkLocator.urlString", NetworkLocatorURLString, 0x4001, &NetworkLocator::urlString_)};
}

std::shared_ptr<TextLocator> TextLocator::create()
{
    return std::shared_ptr<TextLocator>(new TextLocator());
}
char const* const ClassInfo<TextLocator>::name = "TextLocator";
KLVKey const& ClassInfo<TextLocator>::setKey()
{
    return TextLocatorKey;
}
std::vector<PropertySpec<TextLocator>> ClassInfo<TextLocator>::properties()
{
    return {valueProperty("TextLocator.locatorName", TextLocatorLocatorName, 0x4101, &TextLocator::locatorName_)};
}
