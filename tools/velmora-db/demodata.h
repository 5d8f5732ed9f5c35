#pragma once

#include <span>

// Names and addresses from which velmora-db builds its databases: a small
// office with its staff, clients and the words it uses for its work. All
// texts are UTF-8 and within the column limits of the schema.
namespace velmora::dbgen::demo {

struct Client {
    const char* name;
    const char* street;
    const char* postcode;
    const char* town;
    const char* remarks; // may be null
    bool deleted;
};

struct Person {
    const char* name; // at most 50 characters: tasks copy it into ADelegiert
    const char* street;
    const char* postcode;
    const char* town;
    const char* email;
    const char* phone;
    const char* fax;     // may be null
    const char* remarks; // may be null
    bool deleted;
};

// A row of one of the simple master tables (Typen, Kategorien, Prio, Status).
struct Entry {
    const char* name;
    const char* remarks; // may be null
    bool deleted;
};

// A project of the demo database; the client is an index into clients().
struct ProjectIdea {
    const char* name;
    int client;
    bool archived;
};

std::span<const Client> clients();
std::span<const Person> staff();
std::span<const Entry> types();
// Project categories, with the indexes the generator picks by meaning.
std::span<const Entry> categories();
enum CategoryIndex { CategoryCustomer, CategoryFixedPrice, CategoryMaintenance, CategoryInternal, CategoryOffer };
std::span<const Entry> priorities();

// Project states; the indexes below name those the generator picks by meaning.
std::span<const Entry> states();
enum StateIndex { StateOffer, StatePlanning, StateWorking, StateWaiting, StateDone, StateBilled };

std::span<const ProjectIdea> projectIdeas();
std::span<const char* const> projectRemarks();
std::span<const char* const> taskNames();
std::span<const char* const> taskNotes();
std::span<const char* const> taskRemarks();
std::span<const char* const> workTitles();
std::span<const char* const> workRemarks();

} // namespace velmora::dbgen::demo
