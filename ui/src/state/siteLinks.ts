// The page's own copy of the site origin. The build receives the launcher's built-in origin (the CMake
// cache variable LAUNCHER_SITE_ORIGIN) as VITE_SITE_ORIGIN, so the two are always the same; the launcher's
// environment override of the account address never reaches the page.
export const SiteLinks = {
  siteOrigin: import.meta.env.VITE_SITE_ORIGIN || 'https://greyhollows.org',
  paths: {
    news: '/api/news?page=1&page_size=3',
    launcherClients: '/api/launcher/clients',
    home: '/',
    register: '/register',
    termsOfUse: '/termsofuse',
    faq: '/faq',
    newsList: '/news',
  },
} as const;

export interface SiteAddresses {
  news: string;
  launcherClients: string;
  home: string;
  register: string;
  termsOfUse: string;
  faq: string;
  newsList: string;
  /** Prefix of a single news item's address: the news-list path without one trailing "/". */
  newsItemPrefix: string;
}

/** Resolves the addresses once at start; the two data requests go to the page's own origin outside the launcher. */
export function resolveSiteAddresses(insideLauncher: boolean, pageOrigin: string): SiteAddresses {
  const site = (path: string) => new URL(path, SiteLinks.siteOrigin).href;
  const dataOrigin = insideLauncher ? SiteLinks.siteOrigin : pageOrigin;
  return {
    news: new URL(SiteLinks.paths.news, dataOrigin).href,
    launcherClients: new URL(SiteLinks.paths.launcherClients, dataOrigin).href,
    home: site(SiteLinks.paths.home),
    register: site(SiteLinks.paths.register),
    termsOfUse: site(SiteLinks.paths.termsOfUse),
    faq: site(SiteLinks.paths.faq),
    newsList: site(SiteLinks.paths.newsList),
    newsItemPrefix: SiteLinks.paths.newsList.replace(/\/$/, ''),
  };
}
